#pragma once

#include <string>

namespace service {

// The MD5 digest of the bytes, as 32 lower-case hexadecimal digits (the request signature form).
std::string MD5(const std::string& bytes);

} // namespace service
