// Bounds on XML text that comes from outside (plug-in hosts' chunks, the
// bridge, exchange files, drags and pastes, the application's state file),
// and the one way the readers hand such text to Expat.
//
// Expat re-scans an unfinished token each time more text arrives, so text fed
// in small pieces costs time quadratic in its longest token (a 16 MiB comment
// in 1 KiB pieces took minutes). The readers give Expat the whole text in one
// call, which is linear, and refuse what passes the bounds below with an
// error that says which bound and where.
// Any thread; one parser per thread.
#pragma once
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include <expat.h>

// A whole document. The writers' largest texts (an exchange file of a whole
// library, a plug-in state with its 128 programs) stay far below it; the
// compressed plug-in state may declare no more either.
constexpr size_t kPlxXmlMaxDocument = size_t(256) << 20;
// One token: a start tag with its attributes, a comment, a processing
// instruction. The writers put only names, numbers and dates into attributes
// and write no comments; element text (patch sources) is not a token and is
// bounded by the document only.
constexpr size_t kPlxXmlMaxToken = size_t(1) << 20;

// Reads the rest of in into text, at most max bytes. False, with error set
// ("the text is more than ... bytes ..."), when in holds more; text is then
// incomplete and must not be parsed.
bool PlxXmlReadWhole(std::istream& in, std::string& text, std::string& error, size_t max = kPlxXmlMaxDocument);

// Parses text whole with parser (its handlers set by the caller). False at a
// document past kPlxXmlMaxDocument (nothing parsed), at an XML error (error
// names the line and Expat's reason) or when a handler stopped the parser;
// a handler that stops it sets error first, and error is kept then.
bool PlxXmlParseWhole(XML_Parser parser, std::string_view text, std::string& error);

// A parser for one whole parse on this thread, its handlers and user data
// unset, and the way back. Expat copies the text into a buffer of its own
// before it parses; a parser handed back keeps that buffer for the thread's
// next text, so reading a state of a megabyte again touches no fresh pages;
// what the document itself made is freed when the parser is handed back.
// A parser that took more than kPlxXmlKeptBuffer bytes is freed instead, and
// so is one handed back while the thread keeps another (a parse inside a
// parse gets its own).
constexpr size_t kPlxXmlKeptBuffer = size_t(4) << 20;
XML_Parser PlxXmlTakeParser();
void PlxXmlGiveBackParser(XML_Parser parser, size_t textSize);

// For handlers: the bytes of a start tag's name and its attributes' names
// and values.
size_t PlxXmlStartTagLength(const XML_Char* name, const XML_Char** attributes);
// For handlers: when length passes kPlxXmlMaxToken, sets error ("line N:
// <what> of L bytes, more than the 1048576 bytes a token may hold"), stops
// the parser and answers true.
bool PlxXmlRefuseLongToken(XML_Parser parser, const char* what, size_t length, std::string& error);
