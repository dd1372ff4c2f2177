// Registration of the "Envelopes" category: envelope generators and the
// amplitude controls beside them.
#pragma once

class KYTTypeRepositoryFill;

// UI thread, once while the application initialises. Asks the repository for
// the category "Envelopes" (created when missing) and registers, in the
// catalogue's order, the envelope types whose modules this build has: adsr,
// adar. The caller registers the amplitude controls before them
// (register_gain_types) and vca after them (register_vca_types). A type whose
// name is already registered is skipped whole.
void register_envelope_types(KYTTypeRepositoryFill& repository);
