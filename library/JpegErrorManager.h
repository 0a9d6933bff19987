#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace library::jpeg {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the function that
// called setjmp on `jump`. Warnings (corrupt or missing data that libjpeg papers over with gray) are counted,
// and the first one kept, because a damaged photo must not pass for a good one.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

inline void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

inline void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return; // trace messages
    }
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->warnings++ == 0) {
        (*cinfo->err->format_message)(cinfo, err->message);
    }
}

// Fills err with libjpeg's defaults and the two hooks above; returns what cinfo.err takes.
inline jpeg_error_mgr* attach(ErrorManager& err) {
    jpeg_error_mgr* pub = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.warnings = 0;
    err.message[0] = '\0';
    return pub;
}

} // namespace library::jpeg
