#pragma once
// The root of the tester classes: what every port's tester is, without
// anything to call.
class QWTester {
public:
    virtual ~QWTester() = default;
    QWTester(const QWTester&) = delete;
    QWTester& operator=(const QWTester&) = delete;

protected:
    QWTester() = default;
};
