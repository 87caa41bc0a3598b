#pragma once

#include "example_settings.h"

#include "ostrevan/page.h"

// The options page of an "Example PCM" file: its rate and channels, handed
// to settings when the host's dialog applies the page.
Obase::Page* createExamplePage(ExampleSettings& settings);
