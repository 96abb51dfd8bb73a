// The reader handle over a file.
#include "vornix/handles/HxFileReader.h"

#include <string>

#include "vornix/util/FileReader.h"

// Converts the path to UTF-8 and the encoding name to single bytes, then opens a core FileReader
// over them in the inherited record.
HxFileReader::HxFileReader(const HxString& path, const HxString& encoding, int32_t cacheLength,
                           bool /*cacheBuffer*/) {
    std::string localPath = hxToUtf8(path);
    std::string encodingName;
    for (char16_t unit : encoding) {
        // Units from 0x80 up become '?' instead of being cut to their low byte.
        encodingName += static_cast<char>(unit < 0x80 ? unit : '?');
    }
    priv->core = new vornix::util::FileReader(localPath.c_str(), encodingName.c_str(), cacheLength);
}
