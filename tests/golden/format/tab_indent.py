if x:
	result = function(argument_one, argument_two, argument_three)
