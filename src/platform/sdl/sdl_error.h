#pragma once

// Logs SDL's text for the last failure of one of its calls; `what` names the
// call that failed.
void logSdlError(const char* what = nullptr);
