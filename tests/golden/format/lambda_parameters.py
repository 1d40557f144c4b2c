y = (aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa if c else lambda xxxxxxxxxxxxxxxxxxxxxx, yyyyyyyyyyyyyyy: None)
is_empty = int_output(
    lgdal.OGR_G_IsEmpty, [c_void_p], errcheck=lambda result, func, cargs: bool(result)
)
handlers = [
    lambda first_argument, second_argument: first_argument, lambda a, b=(1, 2), *c: c,
]
