// Minimal PNG files for pictures of the views: 8-bit RGBA, rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool PngImage_write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                    std::string* error);
// Reads 8-bit RGB or RGBA, non-interlaced PNG files (what PngImage_write and
// most tools write) into RGBA.
bool PngImage_read(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error);
