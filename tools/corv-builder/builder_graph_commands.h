// corv-builder's commands over a layout text: layout (read and write it
// back) and poly (the polyphony analysis of every node).
#pragma once
#include <string>

class CTypeRepository;

// Loads the layout text of the file (a whole MOM file does too), with the
// library's sub-patches when a library path is given, and prints it as the
// graph writes it. 0 on success; 1 with the message on stderr.
int builder_layout_command(CTypeRepository& repository, const std::string& file, const std::string& library);
// Loads the layout, sets the voice count when voices is not 0, runs the
// analysis and prints one line per node: name, state, voices, message; then
// "check passed" or "check failed". 0 when it passed, 1 when not.
int builder_poly_command(CTypeRepository& repository, const std::string& file, int voices);
// The MOM text of the layout: the sub-patches the file declares itself in
// place of their include lines; the patch named name (an instrument unless it
// has inlets or outlets), at voices when not 0, the header dated date when
// not empty. The text goes to stdout whole; an error goes to stderr and
// makes the result 1.
int builder_mom_command(CTypeRepository& repository, const std::string& file, const std::string& library, int voices,
                        const std::string& name, const std::string& date);
// The layout comment for a MOM file that has none, as the bench would make
// it, to stdout (append it to the file to keep it). 1 with "FILE:LINE:
// message" on stderr when the text cannot be laid out or already has a
// layout; nothing is written then.
int builder_lay_out_command(CTypeRepository& repository, const std::string& file);
