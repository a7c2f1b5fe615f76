#pragma once

// Kept for the files that still include the owners from here.
#include "platform/glib/gobject_ref.hpp"
