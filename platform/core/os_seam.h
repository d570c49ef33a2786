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

// The lock a program takes on a card folder for each write. Its calls go
// through before_call too; these say where one lock begins and where it is
// held, so that a test can fail every lock call, or hold a program at its
// nth lock (1 = the next one) until a file of the test's is removed.
int before_lock_call();
void lock_begins();
void lock_held();
void fail_locks(int error);
// Only the lock on the folder itself fails so, as on a network share.
void fail_folder_locks(int error);
int folder_lock_error();
void pause_at_lock(int nth, bool held, const char* pause_file);

// A rename that puts a file in the place of another (a replace) asks here
// first, so that a test can hold a program before its nth one (1 = the
// next) while a file of the test's is there: between the two renames of a
// deletion, say.
void before_replace();
void pause_at_replace(int nth, const char* pause_file);

}  // namespace seam
