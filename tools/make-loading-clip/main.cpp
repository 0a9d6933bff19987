// Draws the program's loading clip (and, given a second path, its icon) and writes them as files. The
// results are committed under resources/; run it again after changing the drawing:
//   make-loading-clip resources/LoadingAVI.avi resources/muralto.ico
#include "LoadingClip.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s CLIP.avi [ICON.ico]\n", argv[0]);
        return 2;
    }
    if (!loadingclip::writeFile(argv[1], loadingclip::makeLoadingClip())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    if (argc == 3 && !loadingclip::writeFile(argv[2], loadingclip::makeProgramIcon())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
