#pragma once

#include <QImage>

#include <cstdint>
#include <memory>
#include <mutex>

// The 16-bit 5-6-5 picture of one visual window: rows bottom-up, each padded
// to 4 bytes, as visuals that scroll or fade read it directly. The visual
// thread draws into it and the interface thread shows it, both under lock().
class VisualPicture {
public:
    VisualPicture() = default;
    VisualPicture(const VisualPicture&) = delete;
    VisualPicture& operator=(const VisualPicture&) = delete;

    std::mutex& lock() { return lock_; }

    // A picture of the new size keeping the old pixels aligned at the
    // top-left corner; the rest is black. Sizes below 0 count as 0.
    void resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; } // in pixels
    uint16_t* bits() { return bits_.get(); }
    // The memory row of the picture's row y counted from the top.
    uint16_t* row(int y) { return bits_.get() + static_cast<long>(height_ - 1 - y) * stride_; }

    // The picture as an image over the same memory, upside down: painters
    // draw on it through flipped().
    QImage* image() { return image_.get(); }
    // Turns painter coordinates (y down from the top) into the picture's
    // bottom-up rows.
    static QTransform flipped(int height);

    // Draws the picture right way up at 0,0 (or fills black when empty).
    void show(class QPainter& painter);

private:
    std::mutex lock_;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::unique_ptr<uint16_t[]> bits_;
    std::unique_ptr<QImage> image_;
};
