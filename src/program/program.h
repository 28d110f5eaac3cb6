// program.h: the program model, the module's public header. A program document is read
// once into a Program (reader.h), checked by Program::validate (validate.h) and ordered by
// topological_order (order.h); a ProgramIndex (index.h) built once makes every per-node
// look-up of a run constant-time. The port tables (ports.h) name every node type's inputs.
// Every failure is a validation Error value; nothing here throws.
#pragma once

#include "program/enums.h"
#include "program/index.h"
#include "program/order.h"
#include "program/ports.h"
#include "program/reader.h"
#include "program/records.h"
#include "program/validate.h"
