// The category function of "Envelopes": envelope generators and the
// amplitude controls beside them.
#pragma once

class KYTTypeRepositoryFill;

// UI thread, once while the application initialises. Asks the repository for
// the category "Envelopes" (created when missing) and registers, in the
// catalogue's order, the types whose modules this build has: the amplitude
// controls (register_gain_types), adsr, adar, portamento
// (register_portamento_types), then vca (register_vca_types). A type whose
// name is already registered is skipped whole.
void register_envelope_types(KYTTypeRepositoryFill& repository);
