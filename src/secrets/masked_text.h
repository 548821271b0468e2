#pragma once

#include <QString>

namespace secrets {

// `text` with the password of every address in it hidden: "rtsp://user:secret@camera/stream"
// becomes "rtsp://user:***@camera/stream". A camera's name or an error about it goes through
// here before any window, message or file shows it.
QString masked(const QString& text);

} // namespace secrets
