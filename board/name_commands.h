#pragma once

// kolo-board release-name NAME (--data DIR | --database URI): the operator
// frees a name whose player lost its key (it and every look-alike spelling);
// the next game under it claims it afresh. Written to the board's log, and to
// its audit when the database has one (board_audit). Exit codes: 0 released, 1 not claimed or failed, 2 usage.
int releaseNameCommand(int argc, char** argv);
