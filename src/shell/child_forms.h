#pragma once
// The windows besides the main one. Each lives for the whole run and keeps its controls' values.
#include "adjust/hist_form.h"
#include "colorchange/set_form.h"
#include "print/edit_form.h"
#include "print/mess_form.h"
#include "print/print_form.h"
#include "shell/inf_form.h"
#include "shell/xy_form.h"
