// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures the program carries inside itself.

#include <QIcon>
#include <QImage>
#include <cstddef>

namespace velkor::qt {

// Decodes a JPEG with libjpeg; a null image when the data is not a JPEG.
QImage DecodeJpeg(const unsigned char* data, std::size_t size);

// The splash picture of the cleared view (479 x 496).
QImage SplashPicture();

// The main window's icon (32 x 32, 32-bit colour).
QIcon WindowIcon();

}  // namespace velkor::qt
