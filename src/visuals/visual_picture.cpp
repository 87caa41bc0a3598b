/*
 * Owns the 16-bit pixel buffer and a QImage over that same memory, with rows stored bottom first.
 * resize rebuilds both, and show paints the image through a flip so it appears upright.
 */
#include "visuals/visual_picture.h"

#include "visuals/pixel_rules.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

void VisualPicture::resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Width and height are at least 1 here, so the QImage never gets an empty size even for a
    // 0-sized picture.
    const int stride = pictureStride(std::max(width, 1));
    std::unique_ptr<uint16_t[]> bits(new uint16_t[static_cast<size_t>(stride) * std::max(height, 1)]());
    const int rows = std::min(height, height_);
    const int columns = std::min(width, width_);
    // row(y) still uses the old height_, because the members change only below. Old row y from the
    // top goes to new row y from the top, keeping the top-left corner in place.
    for (int y = 0; y < rows; ++y)
        std::memcpy(bits.get() + static_cast<long>(height - 1 - y) * stride, row(y), columns * sizeof(uint16_t));
    bits_ = std::move(bits);
    width_ = width;
    height_ = height;
    stride_ = stride;
    // The image shares bits_ with no copy; its bytes per line are the pixel stride times two.
    image_ = std::make_unique<QImage>(reinterpret_cast<uchar*>(bits_.get()), std::max(width, 1), std::max(height, 1),
        stride * 2, QImage::Format_RGB16);
}

QTransform VisualPicture::flipped(int height)
{
    // Maps y to height minus y; for a height of 100, y 0 lands on 100.
    return QTransform(1, 0, 0, -1, 0, height);
}

void VisualPicture::show(QPainter& painter)
{
    if (!image_ || width_ == 0 || height_ == 0)
        return;
    painter.save();
    painter.setTransform(flipped(height_), true);
    painter.drawImage(0, 0, *image_);
    painter.restore();
}
