#pragma once

// Small helpers for the simulator's tests: the simulator run to its end, a plain HTTP GET, the reply XML as a flat list
// of elements, and a JPEG decode.
#include "support/PhotoService.h"

#include <QString>
#include <QXmlStreamReader>
#include <csetjmp>
#include <cstdio>
#include <httplib.h>
#include <jpeglib.h>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace simtest {

// Runs the simulator binary with these arguments to its end; its output and exit code.
inline std::pair<std::string, int> runSimulator(const std::string& arguments) {
    const std::string command = std::string(MURALTO_PHOTO_SERVICE_BIN) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct Got {
    int status = 0; // -1: no complete reply (closed early, stalled, refused)
    std::string body;
    std::string contentType;
    std::string location;
};

// GET of a path on the simulator over a connection of its own.
inline Got get(const testsupport::PhotoService& service, const std::string& path) {
    httplib::Client client("127.0.0.1", service.port());
    client.set_keep_alive(false);
    client.set_read_timeout(30, 0);
    auto res = client.Get(path.c_str());
    if (!res) {
        return Got{-1, "", "", ""};
    }
    return Got{res->status, res->body, res->get_header_value("Content-Type"), res->get_header_value("Location")};
}

// The REST path of a method with the right key, plus more of the query ("&name=value...").
inline std::string rest(const std::string& method, const std::string& query = "") {
    return "/services/rest/?method=" + method + "&api_key=" + testsupport::PhotoService::kApiKey + query;
}

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes; // UTF-8
    std::string text;                              // the element's own text, UTF-8
    bool has(const std::string& attribute) const { return attributes.count(attribute) != 0; }
    std::string attr(const std::string& attribute) const {
        auto it = attributes.find(attribute);
        return it == attributes.end() ? std::string() : it->second;
    }
};

// Every element of a well-formed document, in document order; throws when the XML is not well formed.
inline std::vector<Element> elements(const std::string& xml) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::vector<Element> list;
    std::vector<size_t> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Element e;
            e.name = reader.name().toString().toStdString();
            for (const auto& a : reader.attributes()) {
                e.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
            }
            open.push_back(list.size());
            list.push_back(std::move(e));
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && !open.empty()) {
            list[open.back()].text += reader.text().toString().toStdString();
        }
    }
    if (reader.hasError()) {
        throw std::runtime_error("bad XML: " + reader.errorString().toStdString());
    }
    return list;
}

// The elements with this name.
inline std::vector<Element> named(const std::vector<Element>& list, const std::string& name) {
    std::vector<Element> out;
    for (const Element& e : list) {
        if (e.name == name) {
            out.push_back(e);
        }
    }
    return out;
}

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

inline void onJpegWarning(j_common_ptr info, int level) {
    if (level < 0) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    }
}

// Decodes a whole JPEG; its width and height, or nothing when it is not a clean JPEG (warnings count).
inline std::optional<std::pair<int, int>> decodeJpeg(const std::string& bytes) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.emit_message = onJpegWarning;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The row lives in libjpeg's own pool, so a longjmp leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
    }
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return std::make_pair(width, height);
}

} // namespace simtest
