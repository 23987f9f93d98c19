#pragma once
// Resource identifiers, shared by quevra.rc and the entry point.

#define IDI_QUEVRA 1
