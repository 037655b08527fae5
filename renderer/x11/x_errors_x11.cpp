/*
 * Counts X protocol errors in a process-wide tally, keeping the last one's code, request and
 * resource, and remembers each window that a BadWindow or BadDrawable named. A caller takes once
 * to clear the tally, makes its request and syncs, then takes again to see only that request's
 * errors.
 */
#include "renderer/x11/x_errors_x11.h"

#include <X11/Xproto.h>

#include <unordered_set>

namespace kivo::x11 {
namespace {

ErrorTally g_tally;
std::unordered_set<XID>* g_goneWindows = nullptr;  // kept to the end of the process

int OnError(Display*, XErrorEvent* e) {
    ++g_tally.count;
    g_tally.lastCode = e->error_code;
    g_tally.lastRequest = e->request_code;
    g_tally.lastResource = e->resourceid;
    if (e->error_code == BadWindow || e->error_code == BadDrawable) {
        g_goneWindows->insert(e->resourceid);
    }
    return 0;
}

}  // namespace

void InstallErrorHandler() {
    // Created once and never freed, so installing again keeps the windows already known to be
    // gone.
    if (!g_goneWindows) g_goneWindows = new std::unordered_set<XID>();
    XSetErrorHandler(OnError);
}

ErrorTally TakeErrors() {
    const ErrorTally t = g_tally;
    g_tally = {};
    return t;
}

bool WindowGone(Window w) { return g_goneWindows && g_goneWindows->count(w) != 0; }

}  // namespace kivo::x11
