#pragma once

// The operator's commands, run beside a serving board on its own store:
//
//   kolo-board games [--recent N]     (--data DIR | --database URI) on each
//   kolo-board hide ID | unhide ID
//   kolo-board ban-name NAME | unban-name NAME
//   kolo-board audit [--last N]
//   kolo-board backup --data DIR FILE
//
// Exit codes as a Unix tool's: 0 done (or nothing to do: hidden already),
// 1 refused or failed (no such game, not banned, a bad name, the store), 2 a
// usage error.

// Whether argv[1] names one of them.
bool isAdminCommand(const char* word);
int runAdminCommand(int argc, char** argv);
