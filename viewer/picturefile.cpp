#include "viewer/picturefile.h"

#include "platform/atomicoutput.h"
#include "viewer/pngencode.h"
#include "viewer/say.h"

bool WritePicture(const QImage& image, const std::string& path) {
    // Encoded in memory first: the file is then written with the system's own reasons for a
    // failure.
    const std::string bytes =
        EncodePng(reinterpret_cast<const uint32_t*>(image.constBits()), image.width(),
                  image.height(), static_cast<std::size_t>(image.bytesPerLine()));
    if (bytes.empty()) {
        Say(path + ": the picture could not be encoded");
        return false;
    }
    std::string error;
    if (!WriteWholeFile(path, bytes, error)) {
        Say(error);
        return false;
    }
    return true;
}
