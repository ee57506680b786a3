#pragma once

// The steps of the start that belong to the login: the global objects of the login and data
// layers, and handing the run to the login controller.

class TTalvenor;

/// The login utility, then Settings, then Data.
void CreateGlobals();
/// Starts the login: the splash and the start timers, or the unattended synchronisation.
void StartLogin(TTalvenor &AForm);
