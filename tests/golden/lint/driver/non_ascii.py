import ä; import ö  # the second import is E402-free, E702 twice
é = 1; ü = undefined_é; ä = 3; 𝔵 = "ß"; print(f"ß")


def f():
    ü, ñ = "ç", 2
    return ö
