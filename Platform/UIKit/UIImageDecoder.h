#pragma once
// Decoding an image's JPEG data into pixels for drawing.
//
// A camera photo has ten or more million pixels; a page on the screen shows well under one. So the
// decoder asks libjpeg-turbo for the smallest of its reduced sizes (the scaling factors 1/8, 2/8,
// ... up to the full size) that still covers the size wanted, in device pixels, in both
// directions, and decodes no more than that. The result is turned upright by the photo's EXIF
// orientation (tag 274 of the first image directory), so widths and heights here are always those
// of the picture as it is meant to be seen.
//
// Each call decodes anew; callers that draw the same image again keep the result. Any thread may
// decode (each decode has a decompressor of its own); the pixels are a plain bitmap, drawn on the
// main thread.

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIImage.h"

#include <cstdint>
#include <memory>
#include <span>

/// The pixels of the image at the smallest reduced size whose width and height both reach
/// devicePixels (given upright); the full size when none smaller does (the decoder never
/// enlarges). Null when the data cannot be decoded (a warning about damaged data still gives the
/// pixels that were decoded).
std::shared_ptr<CGImage> UIImageDecodeForPixelSize(const UIImage& image, CGSize devicePixels);

/// All the image's pixels, upright.
std::shared_ptr<CGImage> UIImageDecode(const UIImage& image);

/// The EXIF orientation of the image's data, 1 to 8; 1 (as stored) when it has none or it cannot
/// be read.
int UIImageOrientation(const UIImage& image);

/// The EXIF orientation in JPEG bytes (the segments before the frame header are enough); 1 when
/// it has none or it cannot be read.
int UIImageJpegOrientation(std::span<const uint8_t> jpeg);

/// Whether the orientation turns the picture a quarter (5 to 8), so that it shows as wide as it
/// is stored high.
bool UIImageTurnsAQuarter(int orientation);
