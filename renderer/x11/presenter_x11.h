// Puts frames into an X window: the show draws straight into an XImage that
// lives in MIT-SHM shared memory (XShmPutImage of each changed rectangle), or,
// when the server cannot share memory, in our own memory sent with XPutImage.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "image/pixel_buffer.h"
#include "image/rect.h"
#include "renderer/shell.h"

namespace kivo::x11 {

// The X11 shell's Surface (renderer/shell.h).
class Presenter final : public renderer::Surface {
public:
    // Does not take the display or the window; both must outlive it.
    Presenter(Display* dpy, Window window, Visual* visual, int depth, bool tryShm);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Makes a frame of w x h. False (with why()) when no image could be made.
    bool resize(int w, int h) override;

    // Where the show draws the next frame.
    image::PixelBuffer frame() const override { return frame_; }

    // Sends the rectangles (clipped to the frame) and waits until the server
    // has read them, so that the next frame may be drawn into the same memory.
    void present(const std::vector<image::Rect>& rects) override;

    bool usingShm() const { return shm_; }
    const std::string& why() const { return why_; }

private:
    void release();
    bool makeShmImage(int w, int h);
    bool makePlainImage(int w, int h);
    void putRect(const image::Rect& r);

    Display* dpy_;
    Window window_;
    Visual* visual_;
    int depth_;
    GC gc_ = nullptr;
    bool tryShm_;
    bool shm_ = false;
    XImage* image_ = nullptr;
    XShmSegmentInfo shmInfo_{};
    bool direct_ = false;  // the XImage's pixels are our pixel layout: draw into them
    image::Image convertFrom_;
    image::PixelBuffer frame_;
    std::string why_;
};

}  // namespace kivo::x11
