// Paints the amplitude pane: the title that names what is shown, the spectrum from 0 to half the
// record rate (per pixel column the strongest bin it covers, so a line between bins is never
// lost), linear or in dB, with its peaks numbered as the peak list numbers them; or, where there
// is no spectrum, why.
#pragma once

#include <QColor>
#include <QRect>

#include "plot/amplitudepanemodel.h"

class QPainter;

// dB pictures show this far below their strongest bin: the floor of a double's transform lies
// far lower and would squeeze every line into the top.
constexpr double kDecibelRange = 140;

void PaintAmplitudes(QPainter& p, const QRect& area, const AmplitudePaneModel& model,
                     const QColor& color);
