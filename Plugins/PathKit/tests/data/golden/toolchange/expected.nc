N1 T1 M6 (startup)
N3 G0 X0. Y0. Z5.
N5 (notoolchange T1)
N7 G0 X10. Y0. Z5.
N9 T2 M6 (toolchange)
N11 G0 X10. Y0. Z5.
N13 M30
