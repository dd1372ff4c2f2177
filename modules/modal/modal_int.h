// What the modal builders share beyond modal.h: a new record and the
// matrices every builder derives from its shapes.
#pragma once
#include "modules/modal/modal.h"

// A record for n modes with its point table, geometry, shapes and omega
// allocated (zero-filled); null after reporting `failure` (a builder's
// allocation text) with `source`, or the dense routines' own text.
t_modal_data* modal_data_new(int n, int geometry_count, const char* source, const char* failure);

// Fills inverse_shapes, mass, damping and stiffness from shapes and omega
// with the diagonal mass density `density` and the decay constant `decay`:
// lumped_mass puts diag(density) on the grid directly (the string), else
// M = Xinv^T diag(density) Xinv; round_omega_squared rounds each omega^2 to
// single precision first (the string). False after an allocation failure.
bool modal_matrices_from_shapes(t_modal_data* data, float density, float decay, bool lumped_mass,
                                bool round_omega_squared);
