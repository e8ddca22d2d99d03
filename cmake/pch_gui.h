// Headers most translation units of the window libraries read; compiled once.
#pragma once
#include "pch_core.h"
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
