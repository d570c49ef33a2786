// The one place where the DOS services meet the operating system. Tests arm
// it so that the Nth call from now fails with a chosen errno.
#pragma once

namespace seam {

// Called by every POSIX file call of the DOS services before it runs:
// returns 0 to go on, or the errno with which the call is to fail.
int before_call();

// The nth call from now (1 = the next one) fails with `error`.
void fail_call(int nth, int error);
// Every call from the nth on fails with `error`.
void fail_from(int nth, int error);
// The process is killed (SIGKILL) just before the nth call from now runs,
// as a power cut or a crash would stop it.
void stop_at(int nth);
void reset();
int calls_made();

}  // namespace seam
