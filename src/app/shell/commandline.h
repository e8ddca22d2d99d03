#pragma once
// The program's command line: "server;login;password", as one text.
//
// The shell splits the arguments at blanks, so the text after the program's
// name is rebuilt by joining the arguments with one blank. Because other
// users can read a process's arguments, the password field is overwritten in
// the argument memory as soon as the command line has been read.

#include <QString>

namespace zp::shell {

// The arguments after the program's name joined with one blank (local 8-bit).
QString commandLineText(int argc, char **argv);

// Overwrites with NUL bytes, in place, the bytes of the third ";"-separated
// field of the joined arguments (the password); the other fields stay.
void scrubPasswordArgument(int argc, char **argv);

} // namespace zp::shell
