// A drawn picture written as a PNG file, beside its name and renamed when complete.
#pragma once

#include <QImage>
#include <string>

// False once the reason (the encoding's or the system's) has been said.
bool WritePicture(const QImage& image, const std::string& path);
