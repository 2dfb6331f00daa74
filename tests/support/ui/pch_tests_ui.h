#pragma once
// Precompiled for every window test program: the core tests' headers and the
// widgets nearly every window test pulls in.
#include "support/pch_tests.h"
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>
