#pragma once

#include "cdrom/disc_image.h"
#include "cdrom/drive_access.h"

#include <optional>
#include <string>

// What an image drive does wrong, for trying the reader against drives
// that misbehave.
struct ImageFaults {
    bool noDisc = false;
    // Every read after the first delivers its data this many frames late
    // (negative: early).
    int lateFrames = 0;
    int failRead = 0; // this READ CD (counted from 1) fails
    int failFrom = 0; // this READ CD and every later one fail
    // Every read's samples are changed in a way of its own, so no two
    // reads of the same sectors agree.
    bool neverMatch = false;
};

// "late=N,fail=N,failfrom=N,nomatch,nodisc" (any of them, any order);
// nullopt for anything else.
std::optional<ImageFaults> parseImageFaults(const std::string& text);

// A drive answering the reader's command blocks from a disc image, so that
// the whole grabber runs without hardware.
class ImageDrive : public DriveAccess {
public:
    ImageDrive(DiscImage image, ImageFaults faults = {});
    ~ImageDrive() override;

    int enumerate() override { return 1; }
    int select(int index) override;
    int execute(DriveRequest& request) override;
    std::string location(int index) const override;

    int reads() const { return reads_; }
    int speed() const { return speed_; }
    const DiscImage& image() const { return image_; }

private:
    int answer(DriveRequest& request, const uint8_t* bytes, int size);
    int refuse(DriveRequest& request, uint8_t key, uint8_t additional);
    int readAudio(DriveRequest& request);
    bool fetch(int64_t discFrame, int frames, uint8_t* into);

    DiscImage image_;
    ImageFaults faults_;
    int file_ = -1;
    int reads_ = 0;
    int speed_ = 0;
};
