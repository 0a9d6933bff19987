#include "preview/JpegPicture.h"

#include "library/JpegDecode.h"

namespace preview {

QImage loadJpegPicture(const std::string& path) {
    const library::RgbPicture picture = library::DecodeJpegFile(path);
    const QImage view(picture.pixels.data(), picture.width, picture.height, picture.width * 3, QImage::Format_RGB888);
    return view.copy(); // the view borrows picture's buffer, which ends here
}

} // namespace preview
