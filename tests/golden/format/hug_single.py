configure(settings={"alpha": 1, "beta": 2, "gamma": 3, "delta": 4, "epsilon": 5})
process([first_item_value, second_item_value, third_item_value, fourth])
