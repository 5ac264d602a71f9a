// Pixel assertions for render tests. A failing comparison writes <name>.actual.png and
// <name>.diff.png in the working directory, so the fault can be looked at.
#pragma once

#include "tools/png_file.h"

#include <gtest/gtest.h>

#include <string>

// Reads the device's back buffer into an Image (X8R8G8B8, alpha forced to 0).
struct IDirect3DDevice9;
Image readBackBuffer(IDirect3DDevice9* device);

// Writes <name>.actual.png and <name>.diff.png: the diff is white where `expected`
// (a mask: non-zero pixels) and actual disagree.
void saveFailureImages(const std::string& name, const Image& actual, const Image& diff);
