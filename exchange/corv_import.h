// The product's importer of exchange files: the standalone program's main
// window makes one with loose items grouped. It adds nothing to PlxImport,
// whose flag query answers the flag and whose per-item text hook leaves each
// text as it is.
#pragma once
#include "exchange/plx_import.h"

class CorvImport : public PlxImport {
public:
    explicit CorvImport(bool groupLooseItems) : PlxImport(groupLooseItems) {}
};
