// Registration of the "Resonators" category: the physical models of
// vibrating objects. Of them this build has the wave-guide tubes.
#pragma once

class CPanelText;
class KYTCategoryFill;
class KYTTypeRepositoryFill;
struct t_type_record;

// UI thread, once while the application initialises, after the
// "Generators". Asks the repository for the category "Resonators" (created
// when missing) and registers, in the catalogue's order, tube and tube4. A
// type whose name is already registered is skipped whole.
void register_resonator_types(KYTTypeRepositoryFill& repository);

namespace catalogue {

// UI thread. One wave-guide type (the tubes, the tube reverb): the record's
// type with its control entry "decay" (the damping_coef row, with tooltip),
// names and help, the inlet "Input Signal", the outlet "Output Signal" and
// the decay knob's panel. A name already registered is skipped whole.
void register_wave_guide_type(KYTCategoryFill* category, const t_type_record& record, const char* name,
                              const char* help, const char* tooltip, CPanelText& panel);

}  // namespace catalogue
