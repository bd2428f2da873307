// The default message catalogue: an English text for every message number
// the engine shows.
//
// Owns one constant table. The compiler writes it into every application's
// message table (an author's texts replace single entries, for instance to
// translate them). The eighteen texts built into the engine stand here
// word for word as the engine has them, so that an application shows the
// same text whether the engine or the table supplies it.
#pragma once

#include <vector>

struct CatalogueMessage {
  int number;
  const char* text;   // at most 80 characters
};

// Sorted by number, each number once.
const std::vector<CatalogueMessage>& defaultCatalogue();
