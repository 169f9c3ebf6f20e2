#pragma once
// Real PNG and JPEG files made in memory for the image-host tests.
#include <string>

std::string makePng(int width, int height);
std::string makeJpeg(int width, int height);
