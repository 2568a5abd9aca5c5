// The command line of the process and the game file path it leads to.
//
// The command line is one text, as the process was started with it: the program's arguments joined
// by blanks. Tokens are read from it with Runner_NextToken's rules (blanks end a token outside double
// quotes, every byte of 0x80 or above counts as a blank there, '"' toggles quoting), so a path with
// blanks or non-ASCII characters arrives whole only inside double quotes. Options are matched exactly
// (case-sensitive); a token that is no option is ignored; an option whose argument is missing at the
// end of the line is ignored. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest token: the token buffer holds 4,096 bytes with the terminating zero.
constexpr size_t RUNNER_TOKEN_MAX = 4095;

// The program's arguments (argv[0] included) joined by blanks into one command line. An argument that
// holds a byte below '!' or of 0x80 or above, or is empty, is written in double quotes so that it
// stays one token.
std::string Runner_JoinArguments(int argc, const char* const* argv);

// The stored command line (replaced by the in-process restart), and the first one set, which stays
// unchanged for the life of the process.
void Runner_SetCommandLine(const char* commandLine);
const char* Runner_GetCommandLine();
const char* Runner_GetOriginalCommandLine();

// Reads the token that starts at or after position: characters below '!' (compared as signed bytes,
// so also every byte of 0x80 or above) are skipped, then the token runs to the next such character
// outside double quotes; a '"' toggles quoting and is not copied. Answers the position after the
// token and leaves the token in the token buffer (Runner_Token), appending a copy to the parameter
// list. An empty rest of line leaves the position unchanged and the token empty. A token longer than
// RUNNER_TOKEN_MAX is refused: the release console names its length, the token buffer stays empty,
// nothing is appended, and the position moves past it.
size_t Runner_NextToken(size_t position, const char* commandLine);
const char* Runner_Token();

// The parameter list: every token of the last parse, in order (the program's name first), as
// parameter_count and parameter_string read it. An index outside the list answers "".
int32_t Args_GetCount();
const char* Args_GetString(int32_t index);

// When the program's folder holds "data.win", its path becomes the game file path (replacing any
// earlier one). programFolder ends with '/'; null or empty does nothing.
void Runner_SetDefaultGameFile(const char* programFolder);

// Resets the settings that every parse starts from (event-code execution on, the debug overlay off,
// the -debug mark, -ext, -record, -playback, -noaudio and -inawindow off; everything else stays as an
// earlier parse left it), empties the parameter list, then applies every option of the command line in
// order (see the option table in the source). A path argument replaces (and frees) an earlier value of
// its option. Memory refused on the way raises std::bad_alloc (or the out-of-memory error), a refused
// path copy keeping the earlier value.
void Runner_ParseCommandLine(const char* commandLine);

// Parses the program's arguments (argv[0] included) as Runner_ParseCommandLine parses a line, each
// argument being one token as it stands: a '"' in it is kept, which no line can carry. A too long
// argument is refused as a too long token is.
void Runner_ParseArguments(int argc, const char* const* argv);

// Replaces a relative game file path by its absolute form under the current folder.
void Runner_MakeGameFileAbsolute();
