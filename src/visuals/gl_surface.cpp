/*
 * Keeps a windowless OpenGL context on the surfaceless Mesa EGL platform, together with a
 * framebuffer whose colour and depth renderbuffers match the last size asked for. create loads the
 * framebuffer entry points while the context is briefly current and returns null on any failure.
 * Each frame is a begin, the caller's drawing, then end: begin makes the context current on the
 * calling thread and binds the framebuffer, and end reads the pixels out and releases the context,
 * so the context is current only between the two.
 */
#include "visuals/gl_surface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// Framebuffer entry points looked up through EGL; load reports whether all nine were found.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    bool load()
    {
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(eglGetProcAddress("glGenFramebuffers"));
        deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(eglGetProcAddress("glDeleteFramebuffers"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(eglGetProcAddress("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(eglGetProcAddress("glGenRenderbuffers"));
        deleteRenderbuffers
            = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(eglGetProcAddress("glDeleteRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(eglGetProcAddress("glBindRenderbuffer"));
        renderbufferStorage
            = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(eglGetProcAddress("glRenderbufferStorage"));
        framebufferRenderbuffer
            = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(eglGetProcAddress("glFramebufferRenderbuffer"));
        checkFramebufferStatus
            = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(eglGetProcAddress("glCheckFramebufferStatus"));
        return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers && deleteRenderbuffers
            && bindRenderbuffer && renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus;
    }
};

} // namespace

struct GlSurface::Handles {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    FramebufferCalls calls;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int width = 0;
    int height = 0;
};

std::unique_ptr<GlSurface> GlSurface::create()
{
    // The platform display call is an extension, so it is looked up at run time; without it there
    // is no surface.
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getDisplay)
        return nullptr;
    auto handles = std::make_unique<Handles>();
    // The surfaceless platform needs no window or display server.
    handles->display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (handles->display == EGL_NO_DISPLAY || !eglInitialize(handles->display, nullptr, nullptr))
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    // No config is given, so the context has no default framebuffer and must draw into the one
    // begin builds.
    handles->context = eglCreateContext(handles->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (handles->context == EGL_NO_CONTEXT)
        return nullptr;
    if (!eglMakeCurrent(handles->display, EGL_NO_SURFACE, EGL_NO_SURFACE, handles->context)) {
        eglDestroyContext(handles->display, handles->context);
        return nullptr;
    }
    // Entry points are looked up with the context current; the context is then released so that
    // begin can make it current on the rendering thread.
    const bool loaded = handles->calls.load();
    eglMakeCurrent(handles->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!loaded) {
        eglDestroyContext(handles->display, handles->context);
        return nullptr;
    }
    return std::unique_ptr<GlSurface>(new GlSurface(std::move(handles)));
}

GlSurface::GlSurface(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles))
{
}

GlSurface::~GlSurface()
{
    Handles& h = *handles_;
    // GL objects exist only after a first begin and can be deleted only with the context current;
    // the context is destroyed either way.
    if (h.framebuffer && eglMakeCurrent(h.display, EGL_NO_SURFACE, EGL_NO_SURFACE, h.context)) {
        h.calls.deleteFramebuffers(1, &h.framebuffer);
        h.calls.deleteRenderbuffers(1, &h.colour);
        h.calls.deleteRenderbuffers(1, &h.depth);
        eglMakeCurrent(h.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(h.display, h.context);
}

bool GlSurface::begin(int width, int height)
{
    Handles& h = *handles_;
    if (width <= 0 || height <= 0)
        return false;
    if (!eglMakeCurrent(h.display, EGL_NO_SURFACE, EGL_NO_SURFACE, h.context))
        return false;
    // The objects are made once, on the first begin, and reused for later frames.
    if (!h.framebuffer) {
        h.calls.genFramebuffers(1, &h.framebuffer);
        h.calls.genRenderbuffers(1, &h.colour);
        h.calls.genRenderbuffers(1, &h.depth);
    }
    h.calls.bindFramebuffer(GL_FRAMEBUFFER, h.framebuffer);
    // Storage is reallocated only when the size changes: 16-bit 5-6-5 colour, the format end
    // reads, and 16-bit depth.
    if (width != h.width || height != h.height) {
        h.calls.bindRenderbuffer(GL_RENDERBUFFER, h.colour);
        h.calls.renderbufferStorage(GL_RENDERBUFFER, GL_RGB565, width, height);
        h.calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, h.colour);
        h.calls.bindRenderbuffer(GL_RENDERBUFFER, h.depth);
        h.calls.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        h.calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, h.depth);
        h.width = width;
        h.height = height;
    }
    // An incomplete framebuffer releases the context so no half-set frame stays current; end is
    // then not to be called.
    if (h.calls.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        eglMakeCurrent(h.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return false;
    }
    glViewport(0, 0, width, height);
    return true;
}

void GlSurface::end(uint16_t* bits)
{
    Handles& h = *handles_;
    // glFinish completes the drawing before the read.
    glFinish();
    // Pack alignment 4 pads each row to 4 bytes: at width 3, 6 bytes of pixels take 8. Rows come
    // bottom-up, the order the picture's memory uses.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reads the size kept by the last begin, so bits must hold that many rows of the padded
    // stride.
    glReadPixels(0, 0, h.width, h.height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, bits);
    h.calls.bindFramebuffer(GL_FRAMEBUFFER, 0);
    eglMakeCurrent(h.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
