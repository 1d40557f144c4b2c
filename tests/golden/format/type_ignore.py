result = function(argument_one, argument_two, argument_three)
x = y  # type: ignore[assignment]
