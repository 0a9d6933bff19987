#pragma once

namespace preview {

// Registers the program's resources (the loading clip, the icons). They live in a static library, so the
// linker keeps them only when something calls this; safe to call any number of times.
void initResources();

} // namespace preview
