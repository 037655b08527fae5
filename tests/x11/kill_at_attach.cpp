// Preloaded into kivo-comets by refusals_test.sh: the process is killed
// (SIGKILL) right after it asks the X server to attach its shared memory,
// the moment a segment not yet marked for removal would be left behind.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <signal.h>

extern "C" Bool XShmAttach(Display* dpy, XShmSegmentInfo* info) {
    using Attach = Bool (*)(Display*, XShmSegmentInfo*);
    const auto real = reinterpret_cast<Attach>(dlsym(RTLD_NEXT, "XShmAttach"));
    const Bool ok = real ? real(dpy, info) : False;
    XFlush(dpy);
    raise(SIGKILL);
    return ok;
}
